import { Plus, RefreshCw } from 'lucide-react';
import { primaryButtonClass, secondaryButtonClass } from './styles';

export interface AdminPageHeaderProps {
  title: string;
  subtitle: string;
  refreshDisabled: boolean;
  onRefresh: () => void;
  /** The text of the button that opens the form of a new record. */
  createLabel: string;
  createDisabled: boolean;
  onCreate: () => void;
}

/** A list page's title and its two buttons: "刷新" and the one that adds a record. */
export function AdminPageHeader(props: AdminPageHeaderProps) {
  return (
    <header className="admin-page-header">
      <div>
        <h1 className="admin-page-title">{props.title}</h1>
        <p className="admin-page-subtitle">{props.subtitle}</p>
      </div>
      <div className="flex items-center gap-2">
        <button
          type="button"
          className={secondaryButtonClass}
          disabled={props.refreshDisabled}
          onClick={props.onRefresh}
        >
          <RefreshCw size={16} />
          刷新
        </button>
        <button type="button" className={primaryButtonClass} disabled={props.createDisabled} onClick={props.onCreate}>
          <Plus size={20} />
          {props.createLabel}
        </button>
      </div>
    </header>
  );
}
