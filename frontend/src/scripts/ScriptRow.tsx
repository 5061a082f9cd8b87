import { PenLine, Trash2 } from 'lucide-react';
import { formatBusinessDateTime } from '../shared/businessTime';
import { RowActions } from '../shared/RowActions';
import { bodyCellClass, bodyCellWith, bodyRowClass } from '../shared/styles';
import type { Script } from './scriptForm';

export interface ScriptRowProps {
  script: Script;
  submitting: boolean;
  onEdit: (script: Script) => void;
  onRemove: (script: Script) => void;
}

export function ScriptRow({ script, submitting, onEdit, onRemove }: ScriptRowProps) {
  return (
    <tr className={`${bodyRowClass} group align-top`}>
      <td className={`${bodyCellWith('text-gray-500')} font-mono`}>{script.scriptId}</td>
      <td className={`${bodyCellWith('text-white')} min-w-32 font-medium`}>{script.name}</td>
      {/* Table layout ignores a cell's maximum width: the cell's width caps the column (the
          spare width goes to the columns without one), the text's minimum width floors it. */}
      <td className={`${bodyCellClass} w-xl`}>
        <p className="line-clamp-3 min-w-66">{script.intro}</p>
      </td>
      <td className={`${bodyCellClass} w-md`}>
        <p className="line-clamp-3 min-w-50">{script.remark ? script.remark : '暂无备注'}</p>
      </td>
      <td className={`${bodyCellWith('text-gray-400')} whitespace-nowrap`}>
        {formatBusinessDateTime(script.updatedAt)}
      </td>
      <RowActions
        actions={[
          { label: '编辑', icon: PenLine, variant: 'info', disabled: submitting, onClick: () => onEdit(script) },
          { label: '删除', icon: Trash2, variant: 'danger', disabled: submitting, onClick: () => onRemove(script) },
        ]}
      />
    </tr>
  );
}
