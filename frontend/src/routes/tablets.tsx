import { createFileRoute } from '@tanstack/react-router';
import { TabletsPage } from '../tablets/TabletsPage';

export const Route = createFileRoute('/tablets')({ component: TabletsPage });
